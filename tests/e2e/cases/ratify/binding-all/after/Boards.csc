BINDING Pump VERSION 1 AS board
  STATUS RATIFIED BY D-7
  BIND start STATUS RATIFIED BY D-9 : VERBAL "relay K1 closes"
  BIND stop : VERBAL "relay K1 opens"
  BIND level STATUS RATIFIED BY D-9 : VERBAL "float switch"
END

BINDING Pump VERSION 1
  BIND start STATUS HYPOTHESIS : VERBAL "button"
  BIND stop : VERBAL "button again"
  BIND level : VERBAL "eye"
END
