BINDING Pump VERSION 1 AS board
  STATUS RATIFIED BY D-7
  BIND start : VERBAL "relay K1 closes"
  BIND running : VERBAL "lamp L1"
END
