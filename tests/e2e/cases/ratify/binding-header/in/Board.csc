-- How the pump is built.
BINDING Pump VERSION 1 AS board
  IMPORT PROFILE Units VERSION 2
  BIND start : VERBAL "relay K1 closes"
  BIND stop STATUS HYPOTHESIS : VERBAL "relay K1 opens"
  BIND level STATUS RATIFIED BY D-8 : VERBAL "float switch,
    read every second"
END
