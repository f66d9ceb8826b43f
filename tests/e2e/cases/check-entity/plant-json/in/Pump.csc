ENTITY Pump VERSION 1
  PURPOSE "Draws water from the tank"
  USES Water
  USES Power VERSION 2
  OFFERS Flow
END
