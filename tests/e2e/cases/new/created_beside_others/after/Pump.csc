my own work
