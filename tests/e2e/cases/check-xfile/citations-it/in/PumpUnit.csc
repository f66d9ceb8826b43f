ENTITY PumpUnit VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "A pump on a frame"
  OFFERS Pump
  what is this line
END
