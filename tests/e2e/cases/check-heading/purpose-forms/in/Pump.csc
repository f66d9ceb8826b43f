CSC Pump VERSION 1
  PURPOSE "moves water"
  PURPOSE "moves water again"
  PURPOSE moves water
  PURPOSE
END
