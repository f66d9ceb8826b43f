-- Entities: the garden's watering, put together from a controller and a motor. The editor
-- draws them (vorn-editor --dir examples Garden).
ENTITY Garden VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Waters the garden's zones with water from the tank"
  OFFERS Irrigation
  COMPOSED OF
    controller : Controller
    motor : Motor
  GUARANTEE w1: VERBAL "the tank is never pumped dry"
    VERIFY BY JUDGEMENT "the gardener, on the tank's gauge"
END

ENTITY Controller VERSION 1
  PURPOSE "Chooses the zone to water and for how long"
  OFFERS Irrigation
  USES Pump
END

ENTITY Motor VERSION 1
  PURPOSE "Drives the pump"
  OFFERS Pump
END
