-- A pump, described only by its heading for now.
CSC Pump VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Moves water from the tank to the garden"
END
