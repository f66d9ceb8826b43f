CSC Valve VERSION 3
    STATUS RATIFIED BY D-3
    PURPOSE "Opens and closes the water line"
    CAPABILITY open()
    GUARANTEE V1: VERBAL "it opens"
      VERIFY BY JUDGEMENT "look"
    ASSUME V2: VERBAL "pressure is low"
      VERIFY BY INSPECTION "gauge"
END
