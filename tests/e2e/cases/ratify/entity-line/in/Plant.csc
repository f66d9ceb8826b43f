-- A watering plant.
ENTITY Plant VERSION 2
  PURPOSE "Waters the garden"
  OFFERS Pump VERSION 1
  SCENARIO morning EXPECT ADMITTED
    @ 0 s VERBAL "the tap opens"
  SCENARIO early DETAILS morning EXPECT ADMITTED
    @ 0 s VERBAL "the tap opens at dawn"
  GUARANTEE P1: VERBAL "the garden gets water"
    VERIFY BY JUDGEMENT "look at the beds"
  GUARANTEE P2 STATUS HYPOTHESIS: VERBAL "no flood"
    VERIFY BY JUDGEMENT "look at the lawn"
  GUARANTEE P3 STATUS RATIFIED BY D-3: VERBAL "quiet at night"
    VERIFY BY JUDGEMENT "listen"
END
