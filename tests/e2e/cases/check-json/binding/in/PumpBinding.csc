-- How the pump's contract is met by the hardware.
BINDING Pump VERSION 1 AS board
  STATUS RATIFIED BY D-7
  IMPORT PROFILE Timing VERSION 1
  BIND start : VERBAL "relay K1 closes"
  BIND Flow.litres : VERBAL "pulse counter on pin 4"
  BIND stop STATUS HYPOTHESIS : VERBAL "relay K1 opens"
  BIND level STATUS RATIFIED BY D-8 : VERBAL "float switch,
    read every second"
END
