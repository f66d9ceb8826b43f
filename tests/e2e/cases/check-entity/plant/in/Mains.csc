ENTITY Mains VERSION 1
  PURPOSE "Power from the grid"
  OFFERS Power VERSION 2
END
