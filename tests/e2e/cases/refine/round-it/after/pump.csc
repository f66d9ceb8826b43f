CSC Pump VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Moves water"
  STATE level : Integer [0 .. 100] INITIAL 0
  GUARANTEE g1: VERBAL "parte quando glielo chiedi"
                VERIFY BY JUDGEMENT "l'operatore guarda"
  GUARANTEE g1a DETAILS g1: VERBAL "within a second"
    VERIFY BY JUDGEMENT "stopwatch"
END
