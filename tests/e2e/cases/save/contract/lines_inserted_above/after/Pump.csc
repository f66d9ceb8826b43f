-- a comment above

CSC Pump VERSION 1.0
  STATUS RATIFIED BY D-1
  PURPOSE "moves water"
END
