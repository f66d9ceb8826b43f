CSC Pump VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Fills the tank"
  EVENT IN request(litres: Integer [0 .. 100])
  STATE running : Boolean INITIAL false
END
