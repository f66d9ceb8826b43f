-- only notes here
pump moves water
