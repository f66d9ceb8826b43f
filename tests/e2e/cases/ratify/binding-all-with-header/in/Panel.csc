BINDING Pump VERSION 1 AS panel
  STATUS HYPOTHESIS
  BIND start STATUS HYPOTHESIS : VERBAL "green button"
  BIND stop : VERBAL "red button"
  BIND started.speed STATUS HYPOTHESIS : VERBAL "lamp"
END
