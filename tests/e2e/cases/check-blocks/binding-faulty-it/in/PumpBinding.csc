BINDING Pump VERSION 1
  PURPOSE "a binding has no purpose line"
  BIND start : VERBAL "relay K1 closes"
  BIND stop STATUS RATIFIED : VERBAL "relay K1 opens"
  BIND level STATUS RATIFIED BY X1 : VERBAL "float switch"
  BIND flow : VERBAL
  BIND speed : VERBAL "pwm" at 20 kHz
  GUARANTEE G1: VERBAL "not here"
END
BINDING Pump VERSION 1
END
