CSC Pump VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Moves water"
  STATE level : Integer [0 .. 100] INITIAL 0
  GUARANTEE g1: VERBAL "it starts when asked"
    VERIFY BY JUDGEMENT "the operator watches"
  GUARANTEE g1a DETAILS g1: VERBAL "within a second"
    VERIFY BY JUDGEMENT "stopwatch"
  GUARANTEE g2 DETAILS g1 STATUS HYPOTHESIS: VERBAL "it starts within 2 s"
                                             VERIFY BY JUDGEMENT "time it"
END
