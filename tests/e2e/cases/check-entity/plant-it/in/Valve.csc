ENTITY Valve VERSION 1
  PURPOSE "Lets the flow through to the beds"
  USES Flow
  USES Reading
  USES Tick
  OFFERS Watering
END
