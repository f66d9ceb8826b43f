BINDING Pump VERSION 1 AS board
  STATUS RATIFIED BY D-7
  BIND start STATUS HYPOTHESIS : VERBAL "relay K1 closes"
  BIND stop : VERBAL "relay K1 opens"
  BIND level STATUS HYPOTHESIS : VERBAL "float switch"
END

BINDING Pump VERSION 1
  STATUS RATIFIED BY D-9
  BIND start STATUS RATIFIED BY D-9 : VERBAL "button"
  BIND stop : VERBAL "button again"
  BIND level : VERBAL "eye"
END
