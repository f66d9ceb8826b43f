-- The pump, its profile import, and the board it is bound to.
CSC Pump VERSION 1
  STATUS HYPOTHESIS
  IMPORT PROFILE Timing VERSION 1
  PURPOSE "Fills the tank"

  CAPABILITY Fill(target: Integer)
  EVENT IN request(litres: Integer)
  EVENT OUT filled(level: Integer)
  STATE level : Integer INITIAL 0
  STATE running : Boolean INITIAL false
  DEFINE full := level >= 90
  DEFINE busy := running OR full

  GUARANTEE g1: WHENEVER request THEN running WITHIN 2 s
  GUARANTEE g2: ALWAYS (busy IMPLIES level > 0)
  GUARANTEE g3: WHENEVER filled THEN NOT running
  GUARANTEE g4: ALWAYS level <= 100
  GUARANTEE g5: VERBAL "the pump is quiet"
    VERIFY BY JUDGEMENT "a person listens"
  SCENARIO fill EXPECT ADMITTED
    @ 0 s request(litres: 10)
  SCENARIO drain EXPECT ADMITTED
    @ 0 s running = false
END

BINDING Pump VERSION 1 AS board
  BIND request : VERBAL "button"
END
