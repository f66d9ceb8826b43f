-- Line ends of another system.
CSC Well VERSION 1
  STATUS RATIFIED BY D-12
  PURPOSE "Gives water"
  CAPABILITY pump()
  GUARANTEE W1 STATUS RATIFIED BY D-12: VERBAL "clean water"
    VERIFY BY INSPECTION "lab report"
  GUARANTEE W2 DETAILS W1 STATUS RATIFIED BY D-12: VERBAL "no sand"
    VERIFY BY INSPECTION "filter"
  GUARANTEE W3: VERBAL "enough water"
    VERIFY BY JUDGEMENT "the gardener"
END
