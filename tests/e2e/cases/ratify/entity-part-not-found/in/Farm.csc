ENTITY Farm VERSION 1
  PURPOSE "Grows food"
  COMPOSED OF
    field : Field VERSION 2
  GUARANTEE F1: VERBAL "food every year"
    VERIFY BY JUDGEMENT "the farmer"
END
