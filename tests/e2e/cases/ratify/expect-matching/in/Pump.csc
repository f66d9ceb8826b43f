-- The pump of the garden.
CSC Pump VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Moves water from the tank to the garden"
  CAPABILITY start()
  STATE running : Boolean INITIAL false
  DEFINE busy := running
  DEFINE idle DETAILS busy := NOT running
  GUARANTEE G1: VERBAL "it starts when asked"
    VERIFY BY JUDGEMENT "the operator watches"
  GUARANTEE G2 STATUS HYPOTHESIS: VERBAL "it stops when asked"
    VERIFY BY INSPECTION "read the log"
  GUARANTEE G3 DETAILS G1: VERBAL "it starts within a second"
    VERIFY BY JUDGEMENT "stopwatch"
  ASSUME A1: VERBAL "power is there"
    VERIFY BY JUDGEMENT "look at the lamp"
  GUARANTEE G4 STATUS RATIFIED BY D-2: VERBAL "it is quiet"
    VERIFY BY JUDGEMENT "listen"
END
