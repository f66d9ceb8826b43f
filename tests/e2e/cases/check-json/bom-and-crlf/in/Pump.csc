-- Line ends of another system.
CSC Pump VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Moves water
    over two lines"

  lonecarriage return
END
