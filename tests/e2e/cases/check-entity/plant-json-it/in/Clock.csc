ENTITY Clock VERSION 1
  PURPOSE "Ticks every morning"
  OFFERS Tick
END
