CSC Pump VERSION 1
  STATUS RATIFIED BY D-2
  PURPOSE "Fills the tank"

  TYPE Level := Integer [0 .. 100]
  CAPABILITY Fill(target: Level)
  EVENT IN request(litres: Level)
  EVENT OUT filled(level: Level)
  STATE level : Level INITIAL 0
  STATE running : Boolean INITIAL false
  DEFINE full := level >= 90
  GUARANTEE g1: ALWAYS (full IMPLIES NOT running)
END
