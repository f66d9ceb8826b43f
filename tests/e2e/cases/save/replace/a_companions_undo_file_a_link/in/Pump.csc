CSC Pump VERSION 0.1
  PURPOSE "moves water"
END
