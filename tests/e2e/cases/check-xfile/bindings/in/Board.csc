-- How the pump's contract is met on the board, and two bindings that miss their CSC.
BINDING Pump VERSION 1 AS board
  STATUS RATIFIED BY D-7
  BIND level : VERBAL "float sensor on input 3"
  BIND request.litres : VERBAL "counter register 12"
  BIND Fill.target : VERBAL "set point register 4"
  BIND Fill.speed : VERBAL "there is no such parameter"
  BIND filled.volume : VERBAL "there is no such field"
  BIND full : VERBAL "a DEFINE is an element too"
  BIND pressure : VERBAL "the CSC has no pressure"
END

BINDING Pump VERSION 2
  BIND level : VERBAL "float sensor"
END

BINDING Valve VERSION 1
  BIND open : VERBAL "relay K2"
END
