CSC Watering VERSION 2
  STATUS HYPOTHESIS
  PURPOSE "Watering on request"
  CAPABILITY start()
END
