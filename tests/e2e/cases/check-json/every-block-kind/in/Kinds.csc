-- One header of each kind; every block is closed by the next header.
CSC Pump VERSION 1
  STATUS RATIFIED BY D-2
  PURPOSE "Moves water"
ENTITY Plant VERSION 2
BINDING Pump VERSION 1 AS hw
BINDING Pump VERSION 1
VERIFICATION Pump VERSION 1
PROFILE Units VERSION 1
REFINEMENT VIEW Sketch
CSC Bad
