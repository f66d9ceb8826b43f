ENTITY Meter VERSION 1
  PURPOSE "Measures the moisture of the beds"
  OFFERS Reading
END
