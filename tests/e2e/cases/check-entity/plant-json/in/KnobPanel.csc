ENTITY KnobPanel VERSION 1
  PURPOSE "A knob to water by hand"
  OFFERS Knob
END
