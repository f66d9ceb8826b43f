CSC Pump VERSION 1
  PURPOSE "moves water
from the tank"
END
