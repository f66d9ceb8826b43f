CSC Water VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Water drawn from the tank"
  EVENT OUT drawn(litres: Integer [0 .. 100])
END
