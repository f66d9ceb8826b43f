notes before the block
  and more notes
CSC Pump VERSION 1
  PURPOSE "p"
END
trailing words (open
  still open)
