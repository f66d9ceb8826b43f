ENTITY Solar VERSION 1
  PURPOSE "Power from a solar panel"
  VARIANT size = small
    OFFERS Power VERSION 1
  VARIANT size = large
    OFFERS Power VERSION 2
    OFFERS Spare
END
