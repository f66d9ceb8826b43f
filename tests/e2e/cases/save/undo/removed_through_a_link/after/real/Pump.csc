CSC Pump VERSION 0.1
  STATUS HYPOTHESIS
  PURPOSE "moves water"
  -- line 4
  -- line 5
  -- line 6
  -- line 7
  -- line 8
  -- line 9
END
