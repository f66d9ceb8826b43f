CSC Tap VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Lets water out"
  CAPABILITY open()
END

CSC Hose VERSION 2
  PURPOSE "Carries water"
  CAPABILITY carry()
  GUARANTEE H1: VERBAL "it does not kink"
    VERIFY BY JUDGEMENT "look"
END
