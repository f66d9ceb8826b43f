BINDING Pump VERSION 1 AS panel
  STATUS RATIFIED BY D-4
  BIND start STATUS RATIFIED BY D-4 : VERBAL "green button"
  BIND stop : VERBAL "red button"
  BIND started.speed STATUS RATIFIED BY D-4 : VERBAL "lamp"
END
