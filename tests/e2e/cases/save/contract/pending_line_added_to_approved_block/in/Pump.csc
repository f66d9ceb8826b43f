CSC Pump VERSION 1.0
  STATUS RATIFIED BY D-1
  PURPOSE "moves water"
  STATE level : Integer INITIAL 0
  GUARANTEE g1: VERBAL "never runs dry"
    VERIFY BY JUDGEMENT "the engineer"
END
