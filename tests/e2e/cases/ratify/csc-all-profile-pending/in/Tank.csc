CSC Tank VERSION 1
  STATUS HYPOTHESIS
  IMPORT PROFILE Timing VERSION 1
  PURPOSE "Holds the water"
  STATE full : Boolean INITIAL false
  GUARANTEE T1: settles full lasting 2 s
  GUARANTEE T2: VERBAL "it does not leak"
    VERIFY BY JUDGEMENT "look under it"
  GUARANTEE T3 STATUS HYPOTHESIS: settles full lasting 3 s
END
