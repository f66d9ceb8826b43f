ENTITY Garden VERSION 1
  PURPOSE "Waters the beds"
  GUARANTEE e1: VERBAL "the beds get water"
    VERIFY BY JUDGEMENT "look at the beds"
END
