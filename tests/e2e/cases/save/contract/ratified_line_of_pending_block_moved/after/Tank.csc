CSC Tank VERSION 0.3
  STATUS HYPOTHESIS
  PURPOSE "holds water"
  GUARANTEE t2: VERBAL "drains in an hour"
    VERIFY BY JUDGEMENT "the operator"
  GUARANTEE t1 STATUS RATIFIED BY D-2: VERBAL "never overflows"
    VERIFY BY INSPECTION "drawing 4"
END
