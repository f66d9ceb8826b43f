CSC Watering VERSION 1
  STATUS HYPOTHESIS
  PURPOSE "Watering on request"
  EVENT IN start()
END
