-- Profiles imported from this file, from the folder, and missing ones.
PROFILE Local VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Words of this plant only"

  EXTENSION sensor
    KIND DECLARATION
    LEVEL CSC
    PARAMS (n : Name, t : Type)
    FORM "sensor n OF t"
    MEANING "n is read from a sensor"
    VERIFY V2 INSPECTION "the wiring list names it"
    SOURCE "plant notes"
  END

  EXTENSION steady
    KIND PATTERN
    LEVEL CSC
    PARAMS (c : Condition)
    FORM "steady c"
    MEANING "c does not flicker"
    VERIFY V1 C2, C3
    SOURCE "plant notes"
  END
END

CSC Pump VERSION 1
  STATUS RATIFIED BY D-1
  IMPORT PROFILE Timing VERSION 1
  IMPORT PROFILE Local VERSION 1
  PURPOSE "Fills the tank"

  STATE running : Boolean INITIAL false
  EVENT IN request(litres: Integer)
  sensor probe OF Integer
  sensor probe OF Integer
  GUARANTEE g1: settles running WITHIN 5 s
  GUARANTEE g2: steady running
  GUARANTEE g3: ALWAYS probe >= 0
  SCENARIO start EXPECT ADMITTED
    @ 0 s request(litres: 5)
END

CSC Gauge VERSION 1
  STATUS HYPOTHESIS
  IMPORT PROFILE Units VERSION 2
  IMPORT PROFILE Broken VERSION 1
  PURPOSE "Shows the level"

  STATE shown : Integer INITIAL 0
  GUARANTEE g1: ALWAYS shown >= ghost
  GUARANTEE g2: odd shown
  GUARANTEE g3: ALWAYS shown >= 0
END
