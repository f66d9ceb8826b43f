ENTITY Garden VERSION 1
  PURPOSE "Waters the beds"
  GUARANTEE e1: VERBAL "the beds get water"
    VERIFY BY JUDGEMENT "look at the beds"
  GUARANTEE e1a DETAILS e1 STATUS HYPOTHESIS: VERBAL "every bed every morning"
                                              VERIFY BY JUDGEMENT "walk the beds"
END
