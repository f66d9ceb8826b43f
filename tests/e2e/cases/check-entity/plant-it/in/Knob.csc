CSC Knob VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "A knob that starts the watering"
  EVENT IN press()
END
