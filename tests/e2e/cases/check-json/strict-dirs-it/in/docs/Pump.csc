stray words before the block
CSC Pump VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Moves water"
END
