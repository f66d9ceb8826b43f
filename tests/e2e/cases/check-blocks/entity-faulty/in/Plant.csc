ENTITY Plant VERSION 2
  PURPOSE "Waters the garden from the tank"
  OFFERS Watering
  OFFERS Watering VERSION 1
  USES Mains VERSION 1
  USES Mains VERSION 2
  STATE level : Integer = 0
  ASSUME A1: VERBAL "there is water"
  pump : Pump
  pump : Pump VERSION 2
  valve : Valve [2 .. 1]
  meter : Meter [0 .. 0]
  hose : Hose [1.5 .. 3]
  tank : Tank VERSION
  OFFERS watering-x
  @ 0 s Watering.start
  COMPOSED OF
  COMPOSED OF
  VARIANT power mains
  VARIANT power = mains
    PURPOSE "no purpose here"
    spare : Pump
  VARIANT power = solar
    spare : Pump
    pump : Pump
    USES Mains
END
