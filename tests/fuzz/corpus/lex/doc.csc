CSC Pump VERSION 1.0
  STATE level: Integer := -3 -- note
  DEFINE x-1 := (a <= b) AND c <> d..e
  "multi
line" é-x x->y «
END
